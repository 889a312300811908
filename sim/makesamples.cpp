#include <cstdio>

int main()
{
    std::fputs("tirel-makesamples: not available yet\n", stderr);
    return 2;
}
