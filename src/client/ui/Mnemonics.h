#pragma once
// Mnemonics (the underlined letter of a caption). On a school computer the pupil types with the
// Russian and the Latin layout on the same keys, and Qt also matches a key pressed in the Russian
// layout against the Latin letter of that key: so two mnemonics, or a mnemonic and an Alt key
// combination, clash when they lie on one key of the keyboard, whatever their letters.
#include <QChar>
#include <QSet>
#include <QStringList>

namespace arm::client {

// The Latin letter of the key that carries `letter` (lower case; ЙЦУКЕН for Cyrillic).
QChar keyOf(QChar letter);
// The letter after the single '&' of a caption, or a null QChar.
QChar mnemonicOf(const QString& caption);
// The captions with a mnemonic each, on keys not in `taken` (keys as keyOf gives them) and not
// shared: a word's first letter where free, else any letter of it; a caption that has one keeps
// it. Takes the keys it uses.
QStringList withMnemonics(const QStringList& captions, QSet<QChar>& taken);

}  // namespace arm::client
