# The panel's source is compiled in directly, so the test does not depend on the whole app library.
velor_add_test(tst_hid_panel SOURCES gui/tst_hid_panel.cpp ${PROJECT_SOURCE_DIR}/src/app/HidPanel.cpp
               ${PROJECT_SOURCE_DIR}/src/app/KeyActivation.cpp ${PROJECT_SOURCE_DIR}/src/app/Accessibility.cpp
               LIBS velor_hid velor_sim Qt6::Widgets)
target_include_directories(tst_hid_panel PRIVATE ${PROJECT_SOURCE_DIR}/src/app)
