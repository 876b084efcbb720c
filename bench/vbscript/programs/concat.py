import time
t = time.process_time()
s = ""
for i in range(100000):
    s = s + "x"
print(time.process_time() - t, len(s))
