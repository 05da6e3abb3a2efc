# The panel's sources are built in directly, so the test does not depend on the rest of the
# application library.
velor_add_test(tst_config_panel
  SOURCES gui/tst_config_panel.cpp ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.cpp ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.h ${PROJECT_SOURCE_DIR}/src/app/ConnexionView.h ${PROJECT_SOURCE_DIR}/src/app/ClickRouter.cpp ${PROJECT_SOURCE_DIR}/src/app/LazyPopupList.cpp ${PROJECT_SOURCE_DIR}/src/app/KeyActivation.cpp ${PROJECT_SOURCE_DIR}/src/app/Accessibility.cpp
  LIBS velor_config Qt6::Widgets)
target_include_directories(tst_config_panel PRIVATE ${PROJECT_SOURCE_DIR}/src/app)
