// SPDX-License-Identifier: GPL-3.0-or-later

// The plug-in's entry points as LV2's C interface names them. No exception
// crosses into the host: one that escapes leaves the block silent or the
// state unsaved.

#include "Lv2Plugin.h"
#include "Lv2Protocol.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

namespace
{

// Passes the host's calls on to the Plugin behind the opaque handle. The host finds the descriptor
// through lv2_descriptor, gets a handle from instantiate and ends its life with cleanup; the calls
// between cast that handle back. Saving and restoring are reached through extensionData, not
// through the descriptor's own fields.
tonvale::lv2::Plugin& pluginOf (LV2_Handle instance) { return *static_cast<tonvale::lv2::Plugin*> (instance); }

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features)
{
    try
    {
        // release gives the object to the host, which returns it through cleanup. create gives
        // null when the host has no URID map, and that null tells the host the instance failed.
        return tonvale::lv2::Plugin::create (features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle instance, uint32_t port, void* data) { pluginOf (instance).connectPort (port, data); }

void activate (LV2_Handle instance) { pluginOf (instance).activate(); }

void run (LV2_Handle instance, uint32_t numSamples)
{
    try
    {
        pluginOf (instance).run (numSamples);
    }
    catch (...)
    {
    }
}

void deactivate (LV2_Handle) {}

// Ends the ownership that instantiate released; the handle is dead afterwards.
void cleanup (LV2_Handle instance) { delete &pluginOf (instance); }

LV2_State_Status
save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    try
    {
        return pluginOf (instance).save (store, handle);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore (LV2_Handle instance,
                          LV2_State_Retrieve_Function retrieve,
                          LV2_State_Handle handle,
                          uint32_t,
                          const LV2_Feature* const*)
{
    try
    {
        return pluginOf (instance).restore (retrieve, handle);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData (const char* uri)
{
    // Static, because the host goes on using the pointer after this call returns.
    static const LV2_State_Interface state { save, restore };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor descriptor {
    tonvale::lv2::pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

} // namespace

// Hosts count up from 0 until they get null, so index 1 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
