// The quadtree code's length: a program of two files.
#include "code.h"
#include <iostream>
int main() {
    int n = 0;
    std::cin >> n;
    for (int i = 0; i < n * n && std::cin >> a[i / n][i % n]; ++i) {
    }
    std::cout << code(0, 0, n) << '\n';
}
