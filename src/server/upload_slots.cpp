#include "upload_slots.h"

#include "catalog/catalog.h"

namespace arm::server {

std::unique_ptr<UploadSlots::Slot> UploadSlots::take(int user, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    if (pupils_.count(user) != 0)
        throw ServiceError(429, "Ваш файл апелляции уже загружается: дождитесь конца загрузки", "",
                           5);
    if (reserved_ + bytes > budget_)
        throw ServiceError(503, "Сервер принимает много файлов апелляций, повторите попытку позже",
                           "", 30);
    pupils_.insert(user);
    reserved_ += bytes;
    return std::make_unique<Slot>(*this, user, bytes);
}

void UploadSlots::give(int user, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    pupils_.erase(user);
    reserved_ -= bytes;
}

}  // namespace arm::server
