#include "HtmlView.h"

#include <QImage>

#include "core/test_report.h"
#include "data/DocumentServer.h"
#include "data/TDataForm.h"

namespace arm::client {

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setReadOnly(true);
}

void HtmlView::write(const QString& html) {
    setHtml(html);
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource &&
        (name.scheme() == "http" || name.scheme() == "https")) {
        try {
            QImage image;
            image.loadFromData(
                httpGet(name.toString(), DataForm ? DataForm->settings().caFile : QString()));
            return image;
        } catch (const std::exception&) {
            return {};  // a missing picture shows as missing, like in a browser
        }
    }
    return QTextBrowser::loadResource(type, name);
}

QString withDocumentServerSources(const QString& html) {
    const QString base = DataForm->settings().documentBaseUrl();
    return QString::fromStdString(pointSourcesAt(html.toStdString(), base.toStdString()));
}

}  // namespace arm::client
