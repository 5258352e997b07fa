// The process entry: the whole run happens inside run_app, which never returns.
#include "src/lib.h"

int main() { kelvaro::shell::run_app(); }
