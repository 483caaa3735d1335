#pragma once
// The appeal uploads under way in this process: one per pupil, and all their temporary files
// within a budget of disk, each reserved on the upload's head before any byte is stored.
#include <cstdint>
#include <mutex>
#include <set>

namespace arm::server {

class UploadSlots {
  public:
    explicit UploadSlots(std::uint64_t budgetBytes) : budget_(budgetBytes) {}

    // The pupil's slot for at most `bytes`, or a ServiceError (429: his own upload runs; 503:
    // the budget is taken by others).
    void take(int user, std::uint64_t bytes);
    void give(int user, std::uint64_t bytes);

  private:
    std::mutex mutex_;
    std::set<int> pupils_;
    std::uint64_t reserved_ = 0;
    const std::uint64_t budget_;
};

}  // namespace arm::server
