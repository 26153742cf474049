#include <fmt/format.h>

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        fmt::print("argv{}: {}\n", i, argv[i]);
    return 0;
}
