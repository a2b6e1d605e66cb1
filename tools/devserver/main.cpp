// Placeholder until the demo server lands.
#include <cstdio>
int main() {
  std::puts("kova-devserver: not built yet");
  return 1;
}
