#include <cstdio>

int main(int argc, char**) {
    if (argc < 3) {
        std::fputs("usage: QuillmarshHost --directory <dir> [--idle-timeout <seconds>]\n", stderr);
        return 2;
    }
    return 0;
}
