#include "main/run.h"

int main() { orvane::run_application(); }
