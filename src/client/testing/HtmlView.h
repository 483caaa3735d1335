#pragma once
// The browser control of the testing windows: shows HTML built in memory and fetches the
// pictures it names from the document server.
#include <QTextBrowser>

namespace arm::client {

class HtmlView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit HtmlView(QWidget* parent = nullptr);
    // Shows HTML whose src=" attributes already point at the document server.
    void write(const QString& html);
    // Fetches the pictures the HTML names ahead of its showing (a test run's questions at its
    // start); they are kept until forgetPictures().
    static void prefetch(const QString& html);
    static void forgetPictures();

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Points the picture sources of a question at the document server.
QString withDocumentServerSources(const QString& html);

}  // namespace arm::client
