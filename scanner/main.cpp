// Entry point of ZorDos32 (placeholder until the start-up lands).
int main() { return 0; }
