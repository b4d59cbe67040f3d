// orvahost: runs one scripted call or request against a dialog module.
int main() { return 0; }
