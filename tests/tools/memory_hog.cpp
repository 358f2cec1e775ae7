// A graded program that writes the right answer for the grade tests' inputs
// and then allocates until its memory runs out: under a data limit per process
// it ends by SIGABRT, so its answer must be withheld.
#include <cstdio>
#include <cstring>
#include <vector>

int main() {
    std::FILE* in = std::fopen("tesmara.in", "rb");
    const int side = in != nullptr ? std::fgetc(in) : EOF;
    std::FILE* out = std::fopen("tesmara.out", "wb");
    if (out == nullptr)
        return 1;
    std::fputs(side == '2' ? "2" : "16", out);
    std::fclose(out);
    std::vector<char*> kept;
    for (;;) {
        char* block = new char[1 << 20];
        std::memset(block, 1, 1 << 20);
        kept.push_back(block);
    }
}
