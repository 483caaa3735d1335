// A data service request's JSON and its parameters typed against the real catalog: any text
// gives typed values or a 400 refusal, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const arm::server::Catalog catalog;
    const auto request = nlohmann::json::parse(reinterpret_cast<const char*>(data),
                                               reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!request.is_object() || !request.contains("dataset") || !request["dataset"].is_string()) return 0;
    const arm::server::Entry* entry = catalog.find(request["dataset"].get<std::string>());
    if (entry == nullptr) return 0;
    try {
        const auto values = arm::server::typedParams(*entry, request.value("params", nlohmann::json()));
        arm::server::requireRules(arm::rules::registrationChecks(), values);
    } catch (const arm::server::ServiceError& e) {
        if (e.status() != 400) std::abort();
    }
    return 0;
}
