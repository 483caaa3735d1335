#pragma once
// The appeal uploads under way in this process: one per pupil, and all their temporary files
// within a budget of disk, each reserved on the upload's head before any byte is stored.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace arm::server {

class UploadSlots {
  public:
    explicit UploadSlots(std::uint64_t budgetBytes) : budget_(budgetBytes) {}

    // A pupil's place among the uploads under way, given back when it goes.
    class Slot {
      public:
        Slot(UploadSlots& owner, int user, std::uint64_t bytes)
            : owner_(owner), user_(user), bytes_(bytes) {}
        ~Slot() { owner_.give(user_, bytes_); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        UploadSlots& owner_;
        const int user_;
        const std::uint64_t bytes_;
    };

    // The pupil's slot for at most `bytes`, or a ServiceError (429: his own upload runs; 503:
    // the budget is taken by others).
    [[nodiscard]] std::unique_ptr<Slot> take(int user, std::uint64_t bytes);

  private:
    void give(int user, std::uint64_t bytes);

    std::mutex mutex_;
    std::set<int> pupils_;
    std::uint64_t reserved_ = 0;
    const std::uint64_t budget_;
};

}  // namespace arm::server
