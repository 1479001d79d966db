%1
say ran
