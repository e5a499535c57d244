// The link headers the front end's dialogs include. worker_ctx has a member
// named `slots`, which Qt defines as a keyword macro: the headers are read
// with that macro set aside, whatever Qt header came first.
#pragma once

#pragma push_macro("slots")
#undef slots
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#pragma pop_macro("slots")
