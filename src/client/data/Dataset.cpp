#include "Dataset.h"

#include <algorithm>
#include <limits>

#include <QDate>

#include "RemoteConnection.h"

namespace arm::client {

Dataset::Dataset(const QString& componentName, RemoteConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection) {
    setObjectName(componentName);
}

void Dataset::close() {
    rows_.clear();
    current_ = 0;
    active_ = false;
}

// The lower-case key lets a second spelling replace the first: setParam("ID", 1) and then
// setParam("id", 2) leave one parameter, sent as "id" with 2.
void Dataset::setParam(const QString& name, const QVariant& value) {
    params_[name.toLower()] = {name, value};
}

void Dataset::clearParams() {
    params_.clear();
}

nlohmann::json Dataset::paramsJson() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [lower, entry] : params_) {
        const QVariant& v = entry.second;
        const std::string key = entry.first.toStdString();
        switch (v.typeId()) {
            // A QVariant without a type becomes JSON null; a type this switch does not list, such
            // as an unsigned 64-bit number, goes as text.
            case QMetaType::UnknownType:
                out[key] = nullptr;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                out[key] = v.toLongLong();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                out[key] = v.toDouble();
                break;
            case QMetaType::QDate:
                out[key] = v.toDate().toString("yyyy-MM-dd").toStdString();
                break;
            case QMetaType::QDateTime:
                out[key] = v.toDateTime().toString("yyyy-MM-ddTHH:mm:ss").toStdString();
                break;
            default:
                out[key] = v.toString().toStdString();
        }
    }
    return out;
}

void Dataset::open() {
    // Closed before the request, so that if post() throws, the old rows cannot pass for the new
    // result.
    close();
    load(connection_.post("open",
                          {{"dataset", objectName().toStdString()}, {"params", paramsJson()}}));
}

void Dataset::load(const nlohmann::json& reply) {
    close();
    fields_.clear();
    const auto malformed = [this] {
        fields_.clear();
        rows_.clear();
        return RequestError(objectName().toStdString() +
                            ": сервер прислал ответ в неизвестном формате");
    };
    if (!reply.is_object() || !reply.contains("fields") || !reply["fields"].is_array() ||
        !reply.contains("rows") || !reply["rows"].is_array())
        throw malformed();
    for (const auto& f : reply["fields"]) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
            !f.contains("type") || !f["type"].is_string())
            throw malformed();
        const auto size =
            f.contains("size") && f["size"].is_number_integer() ? f["size"].get<long long>() : 0;
        fields_.push_back({QString::fromStdString(f["name"].get<std::string>()),
                           QString::fromStdString(f["type"].get<std::string>()),
                           static_cast<int>(std::clamp<long long>(size, 0, 1 << 30))});
    }
    for (const auto& row : reply["rows"]) {
        if (!row.is_array() || row.size() != fields_.size()) throw malformed();
        for (const auto& value : row)
            if (!value.is_null() && !value.is_string() && !value.is_number()) throw malformed();
        rows_.push_back(row);
    }
    active_ = true;
}

void Dataset::execute() {
    close();
    connection_.post("execute",
                     {{"dataset", objectName().toStdString()}, {"params", paramsJson()}});
}

int Dataset::fieldIndex(const QString& name) const {
    // If two fields differ only in letter case, the first one wins.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    throw RequestError(objectName().toStdString() + ": поле '" + name.toStdString() +
                       "' не найдено");
}

// A bad field number raises even when there is no current row, while a missing row or a null cell
// gives nullptr. The pointer leads into rows_, so it must not be kept across close() or load().
const nlohmann::json* Dataset::cell(int field) const {
    if (field < 0 || field >= static_cast<int>(fields_.size()))
        throw RequestError(objectName().toStdString() + ": нет поля с номером " +
                           std::to_string(field));
    if (eof() || current_ < 0) return nullptr;
    const auto& value = rows_[current_][field];
    return value.is_null() ? nullptr : &value;
}

int Dataset::asInteger(int field) const {
    const auto* v = cell(field);
    if (v == nullptr) return 0;
    if (v->is_number()) {
        const double d = v->get<double>();
        // Checked before the cast, because converting a double outside int's range, such as
        // 3000000000, is undefined; the negated form refuses NaN too. A fraction is cut toward
        // zero: 3.7 gives 3.
        if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
            throw RequestError(v->dump() + " не является целым числом");
        return static_cast<int>(d);
    }
    bool ok = false;
    const int n = QString::fromStdString(v->get<std::string>()).trimmed().toInt(&ok);
    if (!ok) throw RequestError("'" + v->get<std::string>() + "' не является целым числом");
    return n;
}

QString Dataset::asString(int field) const {
    const auto* v = cell(field);
    if (v == nullptr) return {};
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    // Integers have their own branch because number(double) keeps six significant digits: 1234567
    // would come out as "1.23457e+06".
    if (v->is_number_integer()) return QString::number(v->get<long long>());
    return QString::number(v->get<double>());
}

double Dataset::asFloat(int field) const {
    const auto* v = cell(field);
    if (v == nullptr) return 0;
    if (v->is_number()) return v->get<double>();
    bool ok = false;
    const double d = QString::fromStdString(v->get<std::string>()).toDouble(&ok);
    if (!ok) throw RequestError("'" + v->get<std::string>() + "' не является числом");
    return d;
}

QDateTime Dataset::asDateTime(int field) const {
    const auto* v = cell(field);
    if (v == nullptr || !v->is_string()) return {};
    const QString text = QString::fromStdString(v->get<std::string>());
    // Ten characters mean a date alone, which is read as midnight: "2024-05-01" gives 2024-05-01
    // 00:00. Other text is parsed as an ISO date and time, and gives an invalid QDateTime if that
    // fails.
    if (text.size() == 10) return QDateTime(QDate::fromString(text, "yyyy-MM-dd"), QTime(0, 0));
    return QDateTime::fromString(text, Qt::ISODate);
}

bool Dataset::isNull(int field) const {
    return cell(field) == nullptr;
}

QVariant Dataset::value(int row, int field) const {
    // Unlike the getters, this neither uses the current row nor raises: DatasetModel passes -1 for
    // a column it has not resolved and gets an empty value.
    if (row < 0 || row >= recordCount() || field < 0 || field >= static_cast<int>(fields_.size()))
        return {};
    const auto& v = rows_[row][field];
    if (v.is_null()) return {};
    if (v.is_number_integer()) return QVariant::fromValue(v.get<long long>());
    if (v.is_number()) return v.get<double>();
    return QString::fromStdString(v.get<std::string>());
}

}  // namespace arm::client
