/* The quadtree code's length, read from standard input, written to standard output. */
#include <stdio.h>
/* Fills the grid row by row, then recursively splits mixed blocks into quarters and sums their
   costs. */
static int a[240][240];
static long code(int x, int y, int d) {
    if (d > 1)
        for (int i = x; i < x + d; ++i)
            for (int j = y; j < y + d; ++j)
                if (a[i][j] != a[x][y]) {
                    /* Halving leaves out an odd block's last row and column: a mixed block with d
                       = 3 gives h = 1, so 1 + 4 * 2 = 9. */
                    const int h = d / 2;
                    return 1 + code(x, y, h) + code(x, y + h, h) + code(x + h, y, h) +
                           code(x + h, y + h, h);
                }
    return 2;
}
int main(void) {
    int n = 0;
    if (scanf("%d", &n) != 1 || n < 1 || n > 239)
        return 1;
    for (int i = 0; i < n * n; ++i)
        if (scanf("%d", &a[i / n][i % n]) != 1)
            return 1;
    /* The status is 1 when printf fails, as it then returns a negative number. */
    return printf("%ld\n", code(0, 0, n)) < 0;
}
