// quorvath-cli: every command lives in src/cli/; this only hands over argv.
#include "cli/cli_app.h"

int main(int argc, char** argv) {
    return quorvath::cli::Main(argc, argv);
}
