// Start entry; the main window comes with its own change.
int main() { return 0; }
