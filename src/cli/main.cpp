// tunevault-cli; its commands come with their own changes.
int main() { return 0; }
