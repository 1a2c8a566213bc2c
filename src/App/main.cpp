// The program entry. For now the engine has nothing to run: start and end cleanly.
int main() { return 0; }
