#pragma once
// A named dataset of the data module: typed parameters, open (all rows at once) or execute,
// fields read by name or position, and a current row.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

namespace arm::client {

class RemoteConnection;

struct FieldDef {
    QString name;
    QString type;  // integer, largeint, autoinc, float, date, datetime, text, widetext, memo
    int size = 0;
};

class Dataset : public QObject {
    Q_OBJECT
  public:
    Dataset(const QString& componentName, RemoteConnection& connection, QObject* parent);

    // Drops the rows; the parameters stay set.
    void close();
    // Parameter names match without regard to letter case. A null QVariant sends SQL NULL.
    void setParam(const QString& name, const QVariant& value);
    void clearParams();
    // Fetches all rows; the first row becomes current.
    void open();
    // Opened anew with `name` set to `value` (most windows: the pupil's id), its other
    // parameters as they were.
    void reopenWith(const QString& name, const QVariant& value) {
        close();
        setParam(name, value);
        open();
    }
    // Takes an "open" reply's fields and rows; a reply of another shape (a row whose length is
    // not the fields', a value that is no text, number or null) raises RequestError.
    void load(const nlohmann::json& reply);
    // Runs the dataset as a command; it stays closed and no rows come back.
    void execute();

    bool active() const { return active_; }
    int recordCount() const { return static_cast<int>(rows_.size()); }
    void first() { current_ = 0; }
    void next() {
        if (current_ < recordCount()) ++current_;
    }
    bool eof() const { return current_ >= recordCount(); }
    int recNo() const { return current_; }
    void setRecNo(int row) { current_ = row; }

    // Fields of the current row. A result without rows reads as 0 or empty text; a name the
    // dataset does not have raises an error.
    int fieldIndex(const QString& name) const;
    int asInteger(const QString& name) const { return asInteger(fieldIndex(name)); }
    QString asString(const QString& name) const { return asString(fieldIndex(name)); }
    double asFloat(const QString& name) const { return asFloat(fieldIndex(name)); }
    QDateTime asDateTime(const QString& name) const { return asDateTime(fieldIndex(name)); }
    int asInteger(int field) const;
    QString asString(int field) const;
    double asFloat(int field) const;
    QDateTime asDateTime(int field) const;
    bool isNull(int field) const;

    const std::vector<FieldDef>& fields() const { return fields_; }
    // The value of any row, for grids and lookup boxes.
    QVariant value(int row, int field) const;

  private:
    const nlohmann::json* cell(int field) const;
    nlohmann::json paramsJson() const;

    RemoteConnection& connection_;
    std::map<QString, std::pair<QString, QVariant>> params_;  // lower-case name -> (name, value)
    std::vector<FieldDef> fields_;
    std::vector<nlohmann::json> rows_;
    int current_ = 0;
    bool active_ = false;
};

}  // namespace arm::client
