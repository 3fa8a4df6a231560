// Placeholder entry point until the program flow lands.
#include <cstdio>

int main() { return 255; }
