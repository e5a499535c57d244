// The link headers the front end's dialogs include.
#pragma once

#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
