// A data service request's JSON, read as the server reads every body, and its parameters typed
// against the real catalog: any text, nested however deep, gives typed values or a 4xx refusal,
// nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "http_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const arm::server::Catalog catalog;
    try {
        arm::server::Request posted;
        posted.headers = {{"content-type", "application/json"}};
        posted.body.assign(reinterpret_cast<const char*>(data), size);
        const auto request = arm::server::parseRequestObject(posted);
        if (!request.contains("dataset") || !request["dataset"].is_string()) return 0;
        const arm::server::Entry* entry = catalog.find(request["dataset"].get<std::string>());
        if (entry == nullptr) return 0;
        // A copy of the parameters: as deep as the parse lets a tree through.
        const nlohmann::json params = request.value("params", nlohmann::json());
        const auto values = arm::server::typedParams(*entry, params);
        arm::server::requireRules(arm::rules::registrationChecks(), values);
    } catch (const arm::server::ServiceError& e) {
        if (e.status() < 400 || e.status() > 499) std::abort();
    } catch (const nlohmann::json::exception&) {  // malformed: answered 400
    }
    return 0;
}
