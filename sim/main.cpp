#include <cstdio>

int main()
{
    std::fputs("tirel-devsim: not available yet\n", stderr);
    return 2;
}
