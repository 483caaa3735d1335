#include "HtmlView.h"

#include <QHash>
#include <QImage>
#include <QRegularExpression>

#include "core/test_report.h"
#include "data/DocumentServer.h"
#include "data/TDataForm.h"

namespace arm::client {

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setReadOnly(true);
}

namespace {

bool remote(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

QHash<QString, QImage>& pictures() {  // by address
    static QHash<QString, QImage> fetched;
    return fetched;
}

}  // namespace

// The pictures are fetched before the page is laid out, while the window keeps running: a fetch
// never waits inside a paint.
void HtmlView::write(const QString& html) {
    prefetch(html);
    setHtml(html);
}

void HtmlView::prefetch(const QString& html) {
    static const QRegularExpression source(R"re(src\s*=\s*"([^"]+)")re",
                                           QRegularExpression::CaseInsensitiveOption);
    const ClientSettings settings = DataForm ? DataForm->settings() : ClientSettings();
    const QString base = settings.documentBaseUrl();
    for (auto match = source.globalMatch(html); match.hasNext();) {
        const QUrl url(match.next().captured(1));
        // Pictures come from the document server, never from another host.
        if (!remote(url) || !url.toString().startsWith(base) || pictures().contains(url.toString()))
            continue;
        try {
            QImage image;
            image.loadFromData(httpGet(url.toString(), settings));
            pictures().insert(url.toString(), image);
        } catch (const std::exception&) {
            // a missing picture shows as missing, like in a browser
        }
    }
}

void HtmlView::forgetPictures() {
    pictures().clear();
}

// Only the pictures fetched from the document server are shown. Anything else a question names
// (a single-quoted or bare src, a background, a style sheet) is never loaded: the text
// browser's own loader would read local files whole, or wait on a pipe or a network share.
QVariant HtmlView::loadResource(int type, const QUrl& name) {
    // An empty value, not a null one: for a null one the document would read the file itself.
    const QVariant nothing = QVariant::fromValue(QByteArray());
    if (type != QTextDocument::ImageResource || !remote(name)) return nothing;
    const auto found = pictures().constFind(name.toString());  // fetched by write()
    return found == pictures().cend() ? nothing : QVariant::fromValue(*found);
}

QString withDocumentServerSources(const QString& html) {
    const QString base = DataForm->settings().documentBaseUrl();
    return QString::fromStdString(pointSourcesAt(html.toStdString(), base.toStdString()));
}

}  // namespace arm::client
