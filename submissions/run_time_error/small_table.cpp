// Keeps the image in a table of 16 x 16 and stops on a larger one.
#include <cstdlib>
#include <iostream>
int a[16][16];
long code(int x, int y, int d) {
    for (int i = x; d > 1 && i < x + d; ++i)
        for (int j = y; j < y + d; ++j)
            if (a[i][j] != a[x][y]) {
                const int h = d / 2;
                return 1 + code(x, y, h) + code(x, y + h, h) + code(x + h, y, h) +
                       code(x + h, y + h, h);
            }
    return 2;
}
int main() {
    int n = 0;
    std::cin >> n;
    if (n < 1 || n > 16)
        std::abort();
    for (int i = 0; i < n * n && std::cin >> a[i / n][i % n]; ++i) {
    }
    std::cout << code(0, 0, n) << '\n';
}
