#include <cstdio>

int main()
{
    std::printf("Zorva\n");
    return 0;
}
