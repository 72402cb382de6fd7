// SPDX-License-Identifier: GPL-3.0-or-later

// The entry point hosts look up in tonvale_ui.so.

#include "Lv2Protocol.h"
#include "UiInstance.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
using tonvale::lv2::UiInstance;

// Exposes the editor to the host as a table of C functions, each of which turns the opaque handle
// back into its instance. The host gets the descriptor, instantiates with its features, passes
// port events and idle calls, and ends with cleanup, after which the handle is dead. Feature
// lookup yields null both for an absent feature and for one without data.
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

UiInstance& instanceOf (LV2UI_Handle handle) { return *static_cast<UiInstance*> (handle); }

LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                          const char*,
                          const char*,
                          LV2UI_Write_Function write,
                          LV2UI_Controller controller,
                          LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    auto* map = static_cast<LV2_URID_Map*> (const_cast<void*> (findFeature (features, LV2_URID__map)));
    auto* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));
    // Without URID mapping no atom can be written or read, and without a parent there is nowhere
    // to embed the window. Resize and touch may stay null, as the window and the connection check
    // for them.
    if (map == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return nullptr;

    const UiInstance::Features found { *map,
                                       parent,
                                       static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                       static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)) };
    // The host owns the instance through the handle until it calls cleanup.
    auto* instance = new UiInstance (write, controller, found);
    *widget = instance->getWidget();
    return instance;
}

void cleanup (LV2UI_Handle handle) { delete static_cast<UiInstance*> (handle); }

void portEvent (LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    instanceOf (handle).portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle) { return instanceOf (handle).idle(); }

int resize (LV2UI_Feature_Handle handle, int width, int height) { return instanceOf (handle).resize (width, height); }

const void* extensionData (const char* uri)
{
    // Static, because the host keeps using the returned pointer after this call.
    static const LV2UI_Idle_Interface idleInterface { idle };
    // The handle here stays null: a host calling the UI's own resize passes the UI handle instead,
    // which resize casts to the instance.
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor { tonvale::lv2::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    // Hosts count up from 0 until they get null, so this library offers one UI.
    return index == 0 ? &descriptor : nullptr;
}
