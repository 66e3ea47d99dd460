#include <cstdio>

int main()
{
    std::puts("usage: quorvel-cli [options] FILE...");
    return 0;
}
