#include <cstdio>

int main() {
    std::puts("arm-server");
    return 0;
}
