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
    for (auto match = source.globalMatch(html); match.hasNext();) {
        const QUrl url(match.next().captured(1));
        if (!remote(url) || pictures().contains(url.toString())) continue;
        try {
            QImage image;
            image.loadFromData(httpGet(url.toString(), DataForm ? DataForm->settings()
                                                                : ClientSettings()));
            pictures().insert(url.toString(), image);
        } catch (const std::exception&) {
            // a missing picture shows as missing, like in a browser
        }
    }
}

void HtmlView::forgetPictures() {
    pictures().clear();
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource && remote(name)) {
        const auto found = pictures().constFind(name.toString());  // fetched by write()
        return found == pictures().cend() ? QVariant() : QVariant::fromValue(*found);
    }
    return QTextBrowser::loadResource(type, name);
}

QString withDocumentServerSources(const QString& html) {
    const QString base = DataForm->settings().documentBaseUrl();
    return QString::fromStdString(pointSourcesAt(html.toStdString(), base.toStdString()));
}

}  // namespace arm::client
