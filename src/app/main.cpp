#include "bridge/dispatcher.h"
#include "app/run.h"

int main() { orvane::run_application(orvane::bridge::handle_bridge_call); }
