// Reads the image, then never ends.
#include <iostream>
int main() {
    int n = 0, v = 0;
    std::cin >> n;
    for (int i = 0; i < n * n && std::cin >> v; ++i) {
    }
    for (volatile unsigned long k = 0;; k = k + 1) {
    }
}
