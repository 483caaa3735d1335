/*
 * Maps letters to keys and places mnemonics by key. withMnemonics first reserves the keys of
 * captions that already have one, then serves the others in three passes. The keys go into the
 * caller's set, so further calls with the same set avoid them.
 */
#include "Mnemonics.h"

namespace arm::client {

QChar keyOf(QChar letter) {
    // Both strings list the keys in the same order: "Ф" is found at 12, where the Latin string has
    // "a".
    static const QString cyrillic = QString::fromUtf8("йцукенгшщзхъфывапролджэячсмитьбюё");
    static const QString latin = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
    const QChar lower = letter.toLower();
    const auto at = cyrillic.indexOf(lower);
    return at >= 0 ? latin[at] : lower;
}

QChar mnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1];
        // Skips the second half of "&&", which stands for a literal ampersand.
        ++i;
    }
    return {};
}

QStringList withMnemonics(const QStringList& captions, QSet<QChar>& taken) {
    QStringList out = captions;
    QList<bool> done;
    for (const QString& caption : captions) {
        const QChar own = mnemonicOf(caption);
        if (!own.isNull()) taken.insert(keyOf(own));
        done.append(!own.isNull());
    }
    // First the first letters of words, for every caption; then any letter; a remark in
    // parentheses ("Выход (Alt+X)") last.
    for (const int pass : {0, 1, 2}) {
        for (int c = 0; c < out.size(); ++c) {
            if (done[c]) continue;
            const QString& caption = captions[c];
            const qsizetype remark = pass < 2 ? caption.indexOf('(') : -1;
            const QString words = remark > 0 ? caption.left(remark) : caption;
            for (qsizetype i = 0; i < words.size(); ++i) {
                const bool wordStart = i == 0 || !caption[i - 1].isLetterOrNumber();
                if (!caption[i].isLetterOrNumber() || (pass == 0 && !wordStart)) continue;
                // With "Файл" and "Фильтр", the first takes key "a"; the second finds it taken and
                // in the next pass becomes "Ф&ильтр" on key "b".
                if (taken.contains(keyOf(caption[i]))) continue;
                taken.insert(keyOf(caption[i]));
                out[c] = caption.left(i) + '&' + caption.mid(i);
                done[c] = true;
                break;
            }
        }
    }
    // A caption with no free key is returned unchanged.
    return out;
}

}  // namespace arm::client
