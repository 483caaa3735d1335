// The login dialog as a screen reader on the Linux desktop sees it: this program shows the dialog
// in a process of its own (on an X server, with the accessibility bus; see
// run-with-accessibility-bus) and reads that process's accessible tree over D-Bus from outside.
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

#include "accounts/TFormCheckauthorization.h"
#include "ui/AccessibleNames.h"

namespace {

// An accessible object on the bus: (service, path).
struct Ref {
    // Together the two fields make the D-Bus struct (so): the bus name of the owning process and
    // the object's path inside it. Neither identifies an element alone.
    QString service;
    QDBusObjectPath path;
};
// A relation: its type and targets.
struct Relation {
    uint type = 0;
    QList<Ref> targets;
};

}  // namespace

// Q_DECLARE_METATYPE specialises a Qt template, so it has to stand at global scope; that is why
// the unnamed namespace is closed here and reopened below.
Q_DECLARE_METATYPE(Ref)
Q_DECLARE_METATYPE(Relation)

namespace {

// qDBusRegisterMetaType needs both streaming directions, so this operator has to exist although
// the test only reads such values.
QDBusArgument& operator<<(QDBusArgument& out, const Ref& ref) {
    out.beginStructure();
    out << ref.service << ref.path;
    out.endStructure();
    return out;
}
// The fields are read in the order they are written above; a swapped order would not match the
// (so) signature.
const QDBusArgument& operator>>(const QDBusArgument& in, Ref& ref) {
    in.beginStructure();
    in >> ref.service >> ref.path;
    in.endStructure();
    return in;
}
// Written as (ua(so)): the type number, then an array of references, each streamed by the Ref
// operator.
QDBusArgument& operator<<(QDBusArgument& out, const Relation& relation) {
    out.beginStructure();
    out << relation.type << relation.targets;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Relation& relation) {
    in.beginStructure();
    in >> relation.type >> relation.targets;
    in.endStructure();
    return in;
}

constexpr uint kLabelledBy = 2;  // ATSPI_RELATION_LABELLED_BY

// What the reader learns of one element.
struct Element {
    QString role, name;
    QStringList labels;  // the names of the elements that label it
};

// Blocking client of the accessibility bus. It keeps only the connection, so each answer reflects
// the other process at the moment of the call.
class Reader {
  public:
    explicit Reader(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Returns the first argument of the reply. An error, an empty reply or five seconds without an
    // answer gives an invalid QVariant, which the methods below turn into an empty string or list,
    // so an object that vanishes during a walk does not stop it.
    QVariant call(const Ref& at, const char* interface, const char* method,
                  const QVariantList& args = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(at.service, at.path.path(), interface, method);
        message.setArguments(args);
        const QDBusMessage reply = bus_.call(message, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first()
                   : QVariant();
    }
    // Properties.Get wraps its result in a D-Bus variant, so the value is unwrapped twice: first
    // the QDBusVariant, then the string inside.
    QString name(const Ref& at) {
        const QVariant v = call(at, "org.freedesktop.DBus.Properties", "Get",
                                {"org.a11y.atspi.Accessible", "Name"});
        return v.value<QDBusVariant>().variant().toString();
    }
    QList<Ref> children(const Ref& at) {
        return qdbus_cast<QList<Ref>>(call(at, "org.a11y.atspi.Accessible", "GetChildren"));
    }
    // Costs one call each for role, name and relations, plus one more for the name of each
    // labelling element.
    Element element(const Ref& at) {
        Element e{call(at, "org.a11y.atspi.Accessible", "GetRoleName").toString(), name(at), {}};
        const auto relations =
            qdbus_cast<QList<Relation>>(call(at, "org.a11y.atspi.Accessible", "GetRelationSet"));
        for (const Relation& r : relations)
            if (r.type == kLabelledBy)
                for (const Ref& label : r.targets) e.labels.append(name(label));
        return e;
    }
    // Appends the element before its children, depth first. The depth limit ends the recursion
    // even if the tree refers back to itself: levels 0 to 30 are read, deeper ones are dropped.
    void walk(const Ref& at, QList<Element>& out, int depth = 0) {
        if (depth > 30) return;
        out.append(element(at));
        for (const Ref& child : children(at)) walk(child, out, depth + 1);
    }

  private:
    QDBusConnection bus_;
};

bool hasElement(const QList<Element>& tree, const QStringList& roles, const QString& name) {
    for (const Element& e : tree)
        if (roles.contains(e.role) &&
            (e.name.startsWith(name) ||
             std::any_of(e.labels.begin(), e.labels.end(),
                         [&](const QString& l) { return l.startsWith(name); })))
            return true;
    return false;
}

QString dump(const QList<Element>& tree) {
    QStringList lines;
    for (const Element& e : tree)
        lines.append(QString("%1 \"%2\" %3").arg(e.role, e.name, e.labels.join('|')));
    return lines.join('\n');
}

}  // namespace

class AtSpiTest : public QObject {
    Q_OBJECT
  private slots:
    void loginDialogReadFromOutside();
};

void AtSpiTest::loginDialogReadFromOutside() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        QSKIP("no X server or session bus: run through run-with-accessibility-bus");
    QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus");
    const QDBusReply<QString> address = launcher.call("GetAddress");
    if (!address.isValid() || address.value().isEmpty())
        QSKIP("no accessibility bus (at-spi2-core's at-spi-bus-launcher is not running)");
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "a11y");
    QVERIFY2(bus.isConnected(), qPrintable(address.value()));
    qDBusRegisterMetaType<Ref>();
    qDBusRegisterMetaType<QList<Ref>>();
    qDBusRegisterMetaType<Relation>();
    qDBusRegisterMetaType<QList<Relation>>();

    QProcess dialog;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    dialog.setProcessEnvironment(env);
    dialog.setProcessChannelMode(QProcess::ForwardedChannels);
    dialog.start(QCoreApplication::applicationFilePath(), {"--show-login"});
    QVERIFY(dialog.waitForStarted());

    // The desktop lists the applications; ours appears once its window is up.
    Reader reader(bus);
    const Ref desktop{"org.a11y.atspi.Registry",
                      QDBusObjectPath("/org/a11y/atspi/accessible/root")};
    QList<Element> tree;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            tree.clear();
            for (const Ref& app : reader.children(desktop))
                if (reader.name(app) == "arm-login-shown") reader.walk(app, tree);
            return hasElement(tree, {"push button"}, "OK");
        }(),
        20000);
    dialog.kill();
    dialog.waitForFinished();
    const QString seen = dump(tree);
    QVERIFY2(hasElement(tree, {"dialog", "frame"}, "Авторизация (Вход в кабинет)"),
             qPrintable(seen));
    QVERIFY2(hasElement(tree, {"combo box", "text"}, "Логин (E-Mail)"), qPrintable(seen));
    QVERIFY2(hasElement(tree, {"password text", "text"}, "Пароль"), qPrintable(seen));
    QVERIFY2(hasElement(tree, {"push button"}, "Отмена"), qPrintable(seen));
    qInfo("%lld elements read over the accessibility bus", static_cast<long long>(tree.size()));
}

// The child needs QApplication for its window, and its application name must equal the one the
// test searches for under the desktop. The test process draws nothing, so QCoreApplication is
// enough.
int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--show-login") {
        QApplication app(argc, argv);
        app.setApplicationName("arm-login-shown");
        arm::client::nameControlsWhenShown();
        arm::client::TFormCheckauthorization login;
        login.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    AtSpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "atspi_test.moc"
