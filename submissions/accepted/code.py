# The quadtree code's length, read from standard input, written to standard output.
import sys

data = sys.stdin.read().split()
n = int(data[0])
a = [[int(data[1 + i * n + j]) for j in range(n)] for i in range(n)]


def size(x, y, d):
    if d > 1 and any(a[i][j] != a[x][y] for i in range(x, x + d) for j in range(y, y + d)):
        h = d // 2
        return 1 + size(x, y, h) + size(x, y + h, h) + size(x + h, y, h) + size(x + h, y + h, h)
    return 2


print(size(0, 0, n))
