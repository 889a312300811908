# Exchanges with the devices go to TIREL_LINK_SOURCES.
