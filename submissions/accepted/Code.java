// The quadtree code's length, read from standard input, written to standard output.
import java.io.BufferedInputStream;
import java.io.IOException;
import java.io.StreamTokenizer;

public class Code {
    static int[][] a;

    static long size(int x, int y, int d) {
        if (d > 1)
            for (int i = x; i < x + d; ++i)
                for (int j = y; j < y + d; ++j)
                    if (a[i][j] != a[x][y]) {
                        int h = d / 2;
                        return 1 + size(x, y, h) + size(x, y + h, h) + size(x + h, y, h)
                                + size(x + h, y + h, h);
                    }
        return 2;
    }

    public static void main(String[] args) throws IOException {
        StreamTokenizer in = new StreamTokenizer(new BufferedInputStream(System.in));
        in.nextToken();
        int n = (int) in.nval;
        a = new int[n][n];
        for (int i = 0; i < n * n; ++i) {
            in.nextToken();
            a[i / n][i % n] = (int) in.nval;
        }
        System.out.println(size(0, 0, n));
    }
}
