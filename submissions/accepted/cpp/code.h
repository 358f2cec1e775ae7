/* Measures a square's quadtree code by recursion over a table filled beforehand. */
int a[240][240];
long code(int x, int y, int d) {
    for (int i = x; d > 1 && i < x + d; ++i)
        for (int j = y; j < y + d; ++j)
            if (a[i][j] != a[x][y]) {
                const int h = d / 2;
                return 1 + code(x, y, h) + code(x, y + h, h) + code(x + h, y, h) +
                       code(x + h, y + h, h);
            }
    /* One value throughout costs 2, so a mixed 2 x 2 square gives 1 + 4 * 2 = 9. */
    return 2;
}
