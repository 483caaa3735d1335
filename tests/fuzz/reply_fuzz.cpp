// The workstation's reading of a data service reply: any text is a dataset whose every cell
// reads as an integer, text, number and date, or a refusal in words; never a crash, however
// deep it nests.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

#include "data/ClientSettings.h"
#include "data/Dataset.h"
#include "data/RemoteConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static arm::client::ClientSettings settings;
    static arm::client::RemoteConnection connection(settings);
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        arm::client::raiseRefusal(500, bytes, true);
    } catch (const arm::client::RequestError&) {
    }
    arm::client::Dataset dataset("fuzz", connection, nullptr);
    try {
        dataset.load(arm::client::parseReply(bytes));
    } catch (const arm::client::RequestError&) {
        return 0;
    }
    for (dataset.first(); !dataset.eof(); dataset.next())
        for (int field = 0; field < static_cast<int>(dataset.fields().size()); ++field) {
            try {
                (void)dataset.asInteger(field);
            } catch (const arm::client::RequestError&) {
            }
            try {
                (void)dataset.asFloat(field);
            } catch (const arm::client::RequestError&) {
            }
            (void)dataset.asString(field);
            (void)dataset.asDateTime(field);
        }
    return 0;
}
