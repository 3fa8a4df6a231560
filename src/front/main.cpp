// The trv program: plays the module files named on its command line.
#include "front/session.h"

int main(int argc, char** argv) {
    trv::Session session;
    return session.run(argc, argv);
}
