#include "HeightShare.h"

#include <algorithm>

namespace arm::client {

std::pair<int, int> shareByNeeds(int room, int first, int second) {
    first = std::max(first, 1);
    second = std::max(second, 1);
    int top = 0;
    if (first + second <= room)
        top = first + static_cast<int>(static_cast<long long>(room - first - second) * first /
                                       (first + second));
    else if (first <= room / 2)
        top = first;
    else if (second <= room / 2)
        top = room - second;
    else
        top = room / 2;
    return {top, room - top};
}

}  // namespace arm::client
