#include <cstdio>

int main()
{
    std::fputs("lortdriver: not available yet\n", stderr);
    return 2;
}
